// The command-line surveyor: surveys one folder and writes its result lines to a file or
// to standard output, for scripts, cron and benchmarks.
#pragma once

// The stop signals must already be caught (CatchStopSignals) when it is called.
int RunSurveyCommand(int argc, char** argv);
