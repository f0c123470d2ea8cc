#pragma once

#include "iniparameters.h"
#include "iniproblem.h"

#include <QString>
#include <QVector>

// Reads every known key of an ini file into a new record. An absent key keeps its default; a
// present number key whose text is not a number, not finite or too large for its type is read as
// 0, and a number beyond what its control or register holds as the nearest value it holds; a
// bool is false only for "", "0" and "false" in any letter case. A line that opens a section but
// never closes it is skipped, so the keys after it are read as if it were not there. Each of
// these, and a known key inside a section (where no key is read), is logged and, when problems
// is given, listed there.
libtembraqt5::IniParameters readIniFile(const QString &path, QVector<IniProblem> *problems = nullptr);
