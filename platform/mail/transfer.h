#pragma once
// One libcurl transfer run on the calling thread's Qt event loop, so that the thread keeps
// serving its windows and timers while the transfer waits on the network.
#include <curl/curl.h>

namespace tp::mail {

// Runs the prepared easy handle to its end through libcurl's multi interface: a socket
// notifier for each socket libcurl asks to watch and one single-shot timer for the time-out
// it asks for, inside a nested event loop of the calling thread. Returns when the transfer
// is done, with its result; any event of the thread (a timer, a repaint, a click) may run
// before that. Needs a QCoreApplication.
//
// When the event loops are told to end (QCoreApplication::exit, the program is ending)
// before the transfer is done, the transfer is dropped and its connection closed, and the
// result is CURLE_ABORTED_BY_CALLBACK; a transfer asked for after that point never starts.
CURLcode performOnEventLoop(CURL* easy);

} // namespace tp::mail
