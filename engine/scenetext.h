// Plain files of the engine, read and written whole through the host's
// stdio rather than the framework's file layer (scene files, effect
// projects, configuration text, mesh export), and numbers that do not
// follow the process locale for its text writers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A real with exactly four decimals, as "%.4f" of the C locale writes it
// (60.0000, -0.5000, and -0.0000 for a negative zero), whatever the locale.
std::string SceneFormatNumber(float value);
// Creates or replaces the file ("\" in the name is a folder separator) with
// the text: ERR_NONE, or ERR_CANTCREATE when it cannot be created or written.
int SceneWriteTextFile(std::string_view fileName, std::string_view text);
// Reads the whole file ("\" in the name is a folder separator) into bytes,
// of any length: ERR_NONE, ERR_CANTOPEN when it cannot be opened, ERR_READ
// when a read fails (bytes then holds what was read before).
int SceneReadFile(std::string_view fileName, std::vector<uint8_t>& bytes);
