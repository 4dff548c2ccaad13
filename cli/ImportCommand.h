// volumetra-import: the result file of an ncdu export, as a survey of the same tree writes it.
#pragma once

int RunImportCommand(int argc, char** argv);
