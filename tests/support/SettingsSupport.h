#pragma once
// Helpers of the settings suites: the store's helpers, and the program's storage options.

#include "Options.h"
#include "StoreSupport.h"

#include <string>
#include <utility>

namespace scxtest {

// The main window's storage options for DirEdit ("DefaultDir") and SaveForm1 ("Main Window").
inline void UseProgramOptions(TSimpleOptions& Options, std::string RegSubKey) {
    Options.SetRegKey(ProgramKey);
    Options.SetRegSubKey(std::move(RegSubKey));
    Options.SetIniFile("My.ini");
    Options.SetIniSection("MyKey");
    Options.SetUseRegistry(true);
}

} // namespace scxtest
