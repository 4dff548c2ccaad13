/*
 * Defines the program-wide settings object, which holds its in-class defaults until it is filled.
 */
#include "app/SettingRecord.h"

SettingRecord ExecuteSetting;
