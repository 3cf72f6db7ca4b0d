// Readable names of PC key codes ("F8", "Ctrl-Left", "Alt-O", "'a'").
#pragma once

#include <cstdint>
#include <string>

std::string key_name(uint16_t code);
