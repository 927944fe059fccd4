#pragma once

#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QWidget;

// A switch of the settings forms (a themed check box) with its object name and text.
QCheckBox* deliverySwitch(const QString& objectName, const QString& text, QWidget* parent);
// The line under a switch, aligned with the switch's text rather than its box.
QLabel* deliverySwitchLine(QCheckBox* box, const QString& text);
// A thin horizontal divider in the outline-variant colour.
QFrame* deliveryDivider(QWidget* parent);
