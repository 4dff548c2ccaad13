// Folder names and paths made safe for an HTML page: folder names are outside input, and a
// name such as "<img onerror=…>" must show as written, never run.
#pragma once

#include "platform/Text.h"

// Appends `text` for element text or a quoted attribute value: & < > " ' become character
// references; a control character, raw or carried as U+DC00 + code, shows as its Control
// Picture, and a lone code unit carrying an undecodable name byte as U+FFFD.
void AppendHtmlText(Text& out, TextView text);

// Appends `path` as the path part of a file:// URL inside a quoted attribute. "%", "#", "?",
// "\", blanks and control characters are percent-encoded, and so is a byte carried as U+DC00 +
// byte (undecodable or a control character), as that byte, so the link reaches the real folder;
// the rest as AppendHtmlText.
void AppendFileUrlPath(Text& out, TextView path);
