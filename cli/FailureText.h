#pragma once

#include <string>

// The failure line's text for the exception being handled: the window's message for it and why.
std::string FailureText();
