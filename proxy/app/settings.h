#pragma once
// The proxy's own settings: a Qt INI file (QSettings::IniFormat) with its keys
// at top level, read afresh on every lookup so an edit takes effect at the
// next one. A key the file does not give falls back to a built-in default:
//   "exclude_job_columns"  -> empty text
// and a key with no default either yields an invalid QVariant. A missing,
// non-regular or unreadable file is not an error: the defaults apply.

#include <QString>
#include <QVariant>

// "/etc/varnhold.conf" for the "darwin" and "linux" kernel types (as
// QSysInfo::kernelType names them), "C:/ProgramData/Olk/Zarn/varnhold.conf"
// for any other.
QString settingsPathForKernel(const QString &kernelType);

// The value of `key` in the INI file at `path` as QSettings gives it (a text,
// or a list of texts where the value holds unquoted commas), else its default.
QVariant getSettingFrom(const QString &path, const QString &key);

// getSettingFrom on this system's settings file, its path fixed on first use.
QVariant getSetting(const QString &key);
