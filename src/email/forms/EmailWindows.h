#pragma once
// Opens the e-mail window the design window's menu asks for, modal over
// `parent` (the door of forms/WindowDoors.h).

#include "forms/WindowDoors.h"

class QWidget;

void OpenEmailWindow(QWidget* parent, EmailWindow which);
