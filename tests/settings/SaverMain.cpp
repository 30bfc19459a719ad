// One copy of the program saving its folder again and again: Save, then Restore, which must
// give back either its own text or the other copy's.
// Usage: settings_saver <own text> <other text> <count>
// Or one copy writing keys of its own to an INI file: <prefix>0 to <prefix><count - 1>.
// Usage: settings_saver ini <file> <prefix> <count>
// Or one copy saving a window's placement again and again, each save's five values belonging
// together (Left = Top = v, Width = Height = v + 300), or restoring it again and again and
// failing on a placement whose values do not belong together.
// Usage: settings_saver placement save|restore <count>

#include "Form.h"
#include "IniFile.h"
#include "SaveEdit.h"
#include "SaveForm.h"
#include "SettingsSupport.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

namespace {

int WriteIniKeys(const std::string& File, const std::string& Prefix, int Count) {
    try {
        // Each copy writes without a pause, flushing the file and its folder at every write, so
        // a copy may wait for the other's whole run: longer than a user's close ever waits on
        // a slow or busy machine. What is held here is that no key is lost, not the wait.
        const std::chrono::minutes wholeRun{2};
        platform::TIniFile ini(File, wholeRun);
        for (int i = 0; i < Count; ++i) {
            ini.WriteInteger("MyKey", Prefix + std::to_string(i), i);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

int Placements(bool Save, int Count) {
    platform::TForm form;
    TSaveForm saver(&form);
    saver.setObjectName("SaveForm1");
    const TOptionSetting options[] = {
        {"Options.RegKey", QString(scxtest::ProgramKey)},
        {"Options.RegSubKey", QString("Main Window")},
        {"Options.UseRegistry", true},
    };
    SetOptions(saver.Options(), options);
    try {
        for (int i = 0; i < Count; ++i) {
            if (Save) {
                const int v = i % 100;
                form.SetLeft(v);
                form.SetTop(v);
                form.SetWidth(v + 300);
                form.SetHeight(v + 300);
                saver.Save();
                continue;
            }
            saver.Restore();
            const int v = form.Left();
            if (form.Top() != v || form.Width() != v + 300 || form.Height() != v + 300) {
                std::fprintf(stderr, "round %d: read back %d,%d %dx%d\n", i, form.Left(),
                             form.Top(), form.Width(), form.Height());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "ini") {
        return WriteIniKeys(argv[2], argv[3], std::stoi(argv[4]));
    }
    if (argc == 4 && std::string(argv[1]) == "placement") {
        QApplication app(argc, argv);
        return Placements(std::string(argv[2]) == "save", std::stoi(argv[3]));
    }
    if (argc != 4) {
        return 2;
    }
    const QString mine = QString::fromUtf8(argv[1]);
    const QString other = QString::fromUtf8(argv[2]);
    const int count = std::stoi(argv[3]);
    QApplication app(argc, argv);
    TSaveEdit edit;
    edit.setObjectName("DirEdit");
    const TOptionSetting options[] = {
        {"Options.RegKey", QString(scxtest::ProgramKey)},
        {"Options.RegSubKey", QString("DefaultDir")},
        {"Options.UseRegistry", true},
    };
    SetOptions(edit.Options(), options);
    try {
        for (int i = 0; i < count; ++i) {
            edit.setText(mine);
            edit.Save();
            edit.setText("");
            edit.Restore();
            if (edit.text() != mine && edit.text() != other) {
                std::fprintf(stderr, "round %d: read back \"%s\"\n", i, qPrintable(edit.text()));
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
