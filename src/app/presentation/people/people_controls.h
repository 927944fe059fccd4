#pragma once

#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QWidget;

// A switch of the people forms (a themed check box, as the other settings switches) with its object
// name and text.
QCheckBox* peopleSwitch(const QString& objectName, const QString& text, QWidget* parent);
// The line under a switch, aligned with the switch's text rather than its box.
QLabel* peopleSwitchLine(QCheckBox* box, const QString& text);
// A thin horizontal divider in the outline-variant colour.
QFrame* peopleDivider(QWidget* parent);
