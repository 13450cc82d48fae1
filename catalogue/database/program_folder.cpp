/*
 * Finds the program folder. A folder set through SetProgramFolder wins; otherwise it is the folder
 * of the running executable, read once through /proc/self/exe and kept. ProgramPath joins relative
 * names onto that folder.
 */
#include "database/program_folder.h"

#include <QDir>
#include <filesystem>
#include <system_error>

namespace {

QString& OverrideFolder()
{
    static QString folder;
    return folder;
}

QString WithSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString RunningProgramFolder()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the current directory is used instead.
    if (error)
        return WithSeparator(QDir::currentPath());
    return WithSeparator(QString::fromStdString(exe.parent_path().string()));
}

} // namespace

QString ProgramFolder()
{
    if (!OverrideFolder().isEmpty())
        return OverrideFolder();
    // Worked out on the first call only. The override is checked before it on every call, so tests
    // can still change it later.
    static const QString folder = RunningProgramFolder();
    return folder;
}

void SetProgramFolder(const QString& folder)
{
    OverrideFolder() = folder.isEmpty() ? QString() : WithSeparator(QDir(folder).absolutePath());
}

QString ProgramPath(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return QDir::cleanPath(ProgramFolder() + name);
}
