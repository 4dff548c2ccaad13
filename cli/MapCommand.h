// volumetra-map: the map page of a survey's result file.
#pragma once

int RunMapCommand(int argc, char** argv);
