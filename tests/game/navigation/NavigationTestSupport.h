#pragma once
// The world's graph lists emptied and their graphs released: the world
// services of the tests have no graph release of their own.

#include "game/navigation/Navigation.h"
#include "game/world/base/World.h"

inline void ReleaseSearchGraphs(GWorld& world)
{
    for (GArray<GGraph*>* list : {&world.SearchGraphs, &world.SearchGraphs2})
    {
        for (GGraph* graph : *list)
            DestroySearchGraph(graph);
        list->Clear();
    }
}
