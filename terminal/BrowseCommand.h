// The terminal browser volumetra-browse: surveys a folder and shows its tree while the walk
// goes, or browses a saved survey, on a terminal with keys as ncdu's users know them.
#pragma once

// The stop signals must already be caught (CatchStopSignals) when it is called.
int RunBrowseCommand(int argc, char** argv);
