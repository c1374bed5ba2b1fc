#include "ui/toolkit/QtTranslations.h"

#include "log/DebugLog.h"
#include "resources/StringTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace kv::ui {
namespace {

// The catalogue of the current application object: owned by it, so it goes with it.
QPointer<QTranslator>& Catalogue()
{
    static QPointer<QTranslator> pCatalogue;
    return pCatalogue;
}

bool& Installed()
{
    static bool bInstalled = false;
    return bInstalled;
}

}  // namespace

void MatchQtTranslations()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr)
        return;
    const bool bJapanese = kv::res::CurrentLanguage() == kv::res::ResLanguage::Japanese;
    QPointer<QTranslator>& pCatalogue = Catalogue();
    if (pCatalogue == nullptr) {
        // A new application object: nothing of ours is installed in it.
        Installed() = false;
        if (!bJapanese)
            return;
        auto pNew = std::make_unique<QTranslator>();
        const QString strFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!pNew->load(QStringLiteral("qtbase_ja"), strFolder)) {
            static bool bReported = false;
            if (!bReported)
                DebugLogMessage("  \tQt's Japanese texts are not installed in %s.", strFolder.toUtf8().constData());
            bReported = true;
            return;
        }
        // From here on the application object owns it and deletes it with itself.
        pNew->setParent(pApp);
        pCatalogue = pNew.release();
    }
    if (bJapanese != Installed()) {
        if (bJapanese)
            QCoreApplication::installTranslator(pCatalogue);
        else
            QCoreApplication::removeTranslator(pCatalogue);
        Installed() = bJapanese;
    }
}

}  // namespace kv::ui
