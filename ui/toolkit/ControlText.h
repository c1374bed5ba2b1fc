// Window texts of the controls as the class library sees them. Statics keep their text as
// set (with its "&" markers) and show it the way a static control does: "&&" as "&", a
// single "&" as the mnemonic of the control after it or, without one, not at all.
#pragma once

#include <QString>
#include <QWidget>

namespace kv::ui {
inline constexpr const char* kPropId = "kvId";
inline constexpr const char* kPropWnd = "kvWnd";
inline constexpr const char* kPropText = "kvText";
inline constexpr const char* kPropStyle = "kvStyle";
inline constexpr const char* kPropTemplate = "kvTemplate";

// The text without its mnemonic markers.
QString StripMnemonics(const QString& strText);
QString WidgetText(const QWidget* pWidget);
void SetWidgetText(QWidget* pWidget, const QString& strText);
int ControlId(const QWidget* pWidget);
}  // namespace kv::ui
