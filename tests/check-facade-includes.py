#!/usr/bin/env python3
"""Fails when scene or terrain code takes the whole engine.

usage: check-facade-includes.py ROOT

The terrain reaches the engine's domains through its render site and the
domain headers; no file under src/engine/terrain includes the engine's facade
(engine/include/Engine.h). Under src/engine/scene only the files listed in
WHOLE_ENGINE below may, each for the reason given there; a new scene file
includes the domain headers it uses. A listed file that no longer includes
the facade fails too, so the list only shrinks.
"""
import os
import re
import sys

FACADE = 'engine/include/Engine.h'
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

# Scene files that need the engine as a whole, and why.
WHOLE_ENGINE = {
    'Scene.cpp': 'creates and releases render targets, textures and models of the engine, leaves its scene table',
    'SceneTerrain.cpp': 'the terrain site: off-screen targets, option words, model and material loads',
    'SceneTV.cpp': 'render targets, the render flag, device resets and option words',
    'Minimap.cpp': 'render targets and option words',
    'ShadowBuffer.cpp': 'render targets and the engine\'s debug texture',
    'DistanceBuffer.cpp': 'render targets',
    'WaterRender.cpp': 'render targets, caps and option words',
    'ScenePhysics.cpp': 'the engine\'s physics SDK',
    'ModelPhysics.cpp': 'the engine-wide physics shape count and scales',
    'ModelFrames.cpp': 'creates a scene of its own',
    'ModelRender.cpp': 'the engine\'s material passes',
    'MaterialPass.cpp': 'a material holds the engine it was loaded by',
    'EngineMaterialPasses.cpp': 'defines the engine\'s material-pass methods',
    'SceneParticles.cpp': 'the lens flare\'s occlusion queries, which the engine owns',
}


def includes_facade(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return FACADE in INCLUDE.findall(f.read())


def sources(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(n for n in os.listdir(folder) if n.endswith(('.h', '.cpp')))


def main(root):
    faults = []
    terrain = os.path.join(root, 'src/engine/terrain')
    for name in sources(terrain):
        if includes_facade(os.path.join(terrain, name)):
            faults.append('src/engine/terrain/%s includes %s: take the domain from the render site' % (name, FACADE))
    scene = os.path.join(root, 'src/engine/scene')
    names = sources(scene)
    for name in names:
        if includes_facade(os.path.join(scene, name)) and name not in WHOLE_ENGINE:
            faults.append('src/engine/scene/%s includes %s: use the scene\'s domain objects' % (name, FACADE))
    for name in sorted(WHOLE_ENGINE):
        if name not in names or not includes_facade(os.path.join(scene, name)):
            faults.append('src/engine/scene/%s is listed as needing the whole engine but does not include it' % name)
    for fault in faults:
        print(fault)
    print('%d file(s) take the engine facade without need' % len(faults))
    return 1 if faults else 0


if __name__ == '__main__':
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2])
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
