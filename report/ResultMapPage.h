// A survey's result file made into its map page, the steps every program that writes a map
// page shares.
#pragma once

#include "survey/ResultReader.h"

#include <string>

// Reads the result file at `result` once, keeping the three sizes the page shows, and writes its
// map page to `page`. False when the result could not be read (report.failure says why) or the
// page could not be written (report.failure empty, errno set); `report` receives the read's
// notes either way.
bool WriteResultMapPage(const std::string& result, const std::string& page,
                        ResultReadReport& report);
