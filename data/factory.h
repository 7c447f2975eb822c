#pragma once
// Makes the table class of a layout by its class name, for code that walks all
// thirteen tables (the re-index, the sample data folder, tests).
#include <memory>
#include <string_view>

#include "data/officeserver.h"

namespace tp::data {

// Null when no table class has that name.
std::unique_ptr<OfficeServer> makeServer(std::string_view className, const InitArg& file = {},
                                         const InitArg& shared = {}, const InitArg& readOnly = {},
                                         const InitArg& driver = {});

} // namespace tp::data
