#pragma once

#include "domain/handover/handover_rules.h"

#include <QCoroTask>
#include <optional>

class QWidget;

// Asks the desktop for a photo or video file (mp4, mov, webm, jpg, jpeg, png, webp) and answers where it is,
// its size and the type its name gives for `kind`; nothing when the user gives up. Nothing of the file is
// read: the upload checks the size first and then streams it.
QCoro::Task<std::optional<PickedHandoverVideo>> pickHandoverMedia(QWidget* parent, HandoverMediaKind kind);
