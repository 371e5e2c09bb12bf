/*
 * Looks settings up in an INI file whose path depends on the kernel type, opening the file again
 * on each call and falling back to built-in defaults.
 */
#include "settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

namespace {

QVariant defaultSetting(const QString &key)
{
    if (key == QLatin1String("exclude_job_columns"))
        return QString(QLatin1String(""));
    return QVariant();
}

} // namespace

QString settingsPathForKernel(const QString &kernelType)
{
    if (kernelType == QLatin1String("darwin") || kernelType == QLatin1String("linux"))
        return QStringLiteral("/etc/varnhold.conf");
    return QStringLiteral("C:/ProgramData/Olk/Zarn/varnhold.conf");
}

QVariant getSettingFrom(const QString &path, const QString &key)
{
    const QFileInfo info(path);
    // If any of these checks fails, QSettings is never given the path and the default is returned.
    if (info.exists() && info.isFile() && info.isReadable()) {
        const QSettings settings(path, QSettings::IniFormat);
        if (settings.contains(key))
            return settings.value(key);
    }
    return defaultSetting(key);
}

QVariant getSetting(const QString &key)
{
    static const QString path = settingsPathForKernel(QSysInfo::kernelType());
    return getSettingFrom(path, key);
}
