// A modal folder picker that offers only folders and shows why it asks.
#pragma once

#include "platform/Text.h"

class QWidget;

// The chosen folder's path as the picker gives it, or an empty text when cancelled.
Text ChooseFolder(QWidget* owner, const Text& prompt);
