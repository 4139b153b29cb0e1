// The modal folder-selection dialog of the class library: the shell's folder
// browser with an edit box; a typed folder that does not exist is created on
// request. Win32.
#pragma once

#include <string>

// Opens at startFolder with the given title. OK answers true with the
// chosen folder in folder (a drive root ends in "\", other folders do not);
// Cancel answers false and leaves folder alone.
bool SelectDirectory(const std::string& title, const std::string& startFolder, std::string& folder);
