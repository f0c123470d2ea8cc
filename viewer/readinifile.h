#pragma once

#include "iniparameters.h"

#include <QString>

// Reads every known key of an ini file into a new record. An absent key keeps its default; a
// present number key whose text is not a number is read as 0 (and logged); a bool is false only
// for "", "0" and "false" in any letter case.
libtembraqt5::IniParameters readIniFile(const QString &path);
