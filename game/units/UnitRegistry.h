#pragma once
// What the front end needs of the unit prototypes (built with the units):
// the registry that loads every prototype under "units/" and "buildings/"
// when the front end starts and lives as long as the main window.

#include "core/templates/BaseString.h"

class GPUnit;

class GUnitRegistry
{
public:
    virtual ~GUnitRegistry() = default;
    // The prototype of a unit file name, without regard to case; null when
    // there is none.
    virtual const GPUnit* GetPUnit(const char* fileName) const = 0;
    // The localisation key of the name an actor speaks under in a
    // briefing: the DefaultHeroName of an infantry prototype; empty for
    // any other prototype or none.
    virtual GBaseString<char> GetSpeakerNameKey(const char* actor) const = 0;
};
