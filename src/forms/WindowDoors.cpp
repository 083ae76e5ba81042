/*
 * Keeps one shared door table and finds a window's analysis interface.
 */
#include "forms/WindowDoors.h"

#include <QWidget>

WindowDoorTable& Doors() {
    static WindowDoorTable doors;
    return doors;
}

AnalysisWindowControl* AnalysisControlOf(QWidget* window) {
    return dynamic_cast<AnalysisWindowControl*>(window);
}
