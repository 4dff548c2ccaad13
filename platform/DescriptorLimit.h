// The open-file limit: raised at start so deep trees can keep more folders open, and the
// share of it one survey may hold.
#pragma once

// Raises the soft limit of open descriptors to the hard one; a refusal is ignored.
void RaiseDescriptorLimit();
// Descriptors this process has open right now.
int OpenDescriptorCount();
// Folders one survey may hold open at once: what the soft limit leaves free now, less a small
// reserve for the result file and the process's own needs, shared by the four surveys that may
// run side by side. A survey that starts while others run counts their folders as taken, so
// four together never plan for more than is free. A walk needs a few whatever this says, and
// one short of descriptors gives levels back and carries on, only slower.
int SurveyDescriptorBudget();
