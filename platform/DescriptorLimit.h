// The open-file limit: raised at start so deep trees can keep more folders open, and the
// share of it one survey may hold.
#pragma once

// Raises the soft limit of open descriptors to the hard one; a refusal is ignored.
void RaiseDescriptorLimit();
// Folders one survey may hold open at once: an eighth of the soft limit, so four surveys
// side by side leave half of it to the rest of the program (128 under the usual 1024).
int SurveyDescriptorBudget();
