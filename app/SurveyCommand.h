// The command-line surveyor: surveys one folder and writes its result lines to a file or
// to standard output, for scripts, cron and benchmarks.
#pragma once

int RunSurveyCommand(int argc, char** argv);
