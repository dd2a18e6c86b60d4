#pragma once
// Opens a web address (the store page of a newer version) through the platform.
#include <string>

void OpenAddress(const std::string& url);
