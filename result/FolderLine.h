// A folder line of a result, the format's one codec: "depth," then the folder's name " > " six
// sizes, four counts and its attribute bits, "/" between the numbers. Written from a folder's
// totals; read strictly, as a survey writes it, or leniently, as the report takes any line.
#pragma once

#include "platform/Text.h"
#include "survey/FolderInfo.h"

#include <cstdint>
#include <string>

// "depth," before a folder line.
void AppendDepthPrefix(Text& out, int32_t depth);
// The depth before the first "," read leniently, as TextToInt reads a number; false for a line
// to skip: one whose depth is no number or is below 0, which no survey writes. `rest`, when
// given, gets what follows the "," (nothing when there is none).
bool ReadDepth(TextView line, int32_t* depth, TextView* rest = nullptr);
// The depth as a survey writes it: digits only, any depth a survey can reach; -1 otherwise.
int32_t StrictDepth(TextView line, TextView* rest);

// `name` as a folder line carries it: its control characters carried (support/ControlCharacters),
// so a line stays one line and every name keeps a line of its own.
void AppendNameForLine(Text& out, TextView name);

// The largest size a folder line carries: 2^63 bytes (8 EiB), more than any disk holds, and
// the largest file Linux allows as a double. A sum beyond it is written as it, so that every
// reader takes the line.
constexpr double kMostLineSize = 9223372036854775808.0;
// For people: the sizes of `folders` folders were capped at kMostLineSize.
std::string CappedSizesNote(int64_t folders);
// Whether a size of `info` reached kMostLineSize, which its line then holds: the sum may have
// been larger. Told alike from a line read back, whose text cannot say more.
bool SizesCapped(const FolderInfo& info);

// Appends the folder line of `info` (without the depth prefix) to `out`.
void AppendFolderLine(Text& out, const FolderInfo& info);
// Reads the part of a folder line after its depth prefix strictly: the name ends at the last
// " > ", then six sizes (whole numbers from 0 to kMostLineSize as its line spells it), four
// counts (0 to 2^31 - 1) and the attribute bits. False with `why` set when a field is missing
// or out of range.
bool ParseFolderLine(TextView rest, FolderInfo* info, const char** why = nullptr);
// Reads the part after the depth prefix as the report does, taking what it can: a missing or
// malformed figure takes -1.0 for sizes, -1 for counts and 0 for the attribute bits.
void ReadFolderLineLeniently(const Text& text, FolderInfo* info);
