#pragma once
// The files that ship beside the program (its report layouts and help page): where the program
// reads them, and which of them are missing there. `tallyport --help` tells it, so that whoever
// puts the program on a workstation sees at once whether it came with its files.
#include <string>

namespace tp {

// "Report layouts and help page: <folder>" and, when some are missing there, a second line
// naming them. Each line ends with a line feed.
std::string programFilesText();

} // namespace tp
