// volumetra-history: records surveys in the history and lists, shows, compares and charts them.
#pragma once

int RunHistoryCommand(int argc, char** argv);
