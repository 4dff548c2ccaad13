// The texts of the browser's rows, as wide characters measured in terminal columns: names
// escaped as the person's view shows them, sizes as --human writes them, a bar and a share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 text as wide characters for the screen; a byte of no character (the person's view lets
// the terminal show it) becomes U+FFFD, so that every character has a known width.
std::wstring ScreenText(std::string_view utf8);
// A name's bytes as the person's view shows them on a terminal: controls as their pictures,
// C1 controls escaped.
std::wstring ShownName(std::string_view name);
// Columns `text` takes.
size_t Columns(std::wstring_view text);
// `text` in at most `columns` columns: a longer one loses its middle to "…".
std::wstring FitColumns(std::wstring_view text, size_t columns);
// FitColumns, then blanks up to `columns`.
std::wstring PadColumns(std::wstring_view text, size_t columns);

// "1.25 MB", as volumetra-survey --human writes a size, in the user's locale.
std::string SizeShown(double bytes);
// A count with the locale's thousands separator.
std::string CountShown(uint64_t count);
// `part` of `whole` in percent with one decimal, "100.0%" at most; " 0.0%" of nothing.
std::string ShareShown(double part, double whole);
// `width` characters: '#' for `part` of `largest`, the rest blank.
std::string BarShown(double part, double largest, size_t width);
// A change in bytes: "+1.5 MB", "-20 KB", "0 B".
std::string ChangeShown(double bytes);
