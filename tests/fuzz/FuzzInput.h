// Turns a fuzzer's bytes into what the program reads: UTF-16LE text and files on disk.
#pragma once

#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes as UTF-16LE code units, every value included (lone surrogates, NUL); an odd last
// byte is dropped.
Text Utf16Units(const uint8_t* data, size_t size);

// The same text cut at LF, one CR before it dropped, as a result file's lines read.
std::vector<Text> Utf16Lines(const uint8_t* data, size_t size);

// A scratch folder of this fuzzing process, made once, ending with "/".
const std::string& ScratchFolder();

// Writes the bytes to `path` whole, replacing what was there; aborts when it cannot.
void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);
