#pragma once

#include "core/programcontext.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/updatecheckcontroller.h"
#include "testfiles.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// The main window started as the real program starts it: over a copy of the built program in
// a folder of its own, so settings.ini lands beside that copy. HOME and the configuration
// folder point into a fresh folder too, and the update check asks a local port where nothing
// listens, so no test ever reaches out to the real service.
struct FormFixture
{
    QTemporaryDir home;
    QTemporaryDir programDir;
    std::vector<std::unique_ptr<ProgramContext>> contexts; // outlive the windows made here

    FormFixture()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    }

    QString settingsPath() const { return programDir.filePath("settings.ini"); }
    // What the window made last was started with.
    ProgramContext& context() { return *contexts.back(); }

    std::unique_ptr<MainWindow> start(const QByteArray& settings = QByteArray(),
                                      const QStringList& arguments = {})
    {
        const QString program = programDir.filePath("tonewright");
        if (!QFile::exists(program) && !testfiles::copyProgram(TONEWRIGHT_EXE, program))
            return nullptr;
        if (!settings.isNull() && !testfiles::write(settingsPath(), settings))
            return nullptr;
        // Each start reads the program's record and settings afresh, as a new run would.
        contexts.push_back(std::make_unique<ProgramContext>(program, home.filePath(".config")));
        auto form = std::make_unique<MainWindow>(*contexts.back(), arguments);
        UpdateCheckContext context = form->updateCheck()->context();
        context.endpoint = QStringLiteral("127.0.0.1:9/php/check2.php");
        const QString store = home.filePath("update-check.ini");
        context.openStore = [store] {
            return std::make_unique<QSettings>(store, QSettings::IniFormat);
        };
        form->updateCheck()->setContext(context);
        return form;
    }
};
