#pragma once
// The "animseq" packer (cache kind 3, version 11) and the track writers
// that the model packer shares for the sequences stored inside models.
//
// Curves baked at a steady rate are stored as plain samples ("packed"
// tracks): position tracks at one key every 1/30 second, rotation tracks
// on any grid of at most 0.1 second. Every other curve keeps its Bezier
// keys. Sources are local data: a source the packer cannot use stops the
// program with a located message, before the cache stamps its file.

class GStream;
class G4DPTrackFloat;
class G4DPTrackPosition;
class G4DPTrackPositionIndependent;
class G4DPTrackRotation;
class G4DPTrackRotationEuler;
struct G4DPNodeAnimation;

// Writes the payload of a packed "animseq" file (after the version word)
// from the one sequence of a ".4dp" animation source.
void PackAnim(GStream& out, const char* sourcePath);

void PackPositionTrack(GStream& out, G4DPTrackPosition* track);
void PackRotationTrack(GStream& out, G4DPTrackRotation* track);
void PackFloatTrack(GStream& out, G4DPTrackFloat* curve);
// Write a packed track and return true when the curves qualify; otherwise
// write nothing and return false.
bool PackPositionPacked(GStream& out, G4DPTrackPositionIndependent* track);
bool PackRotationPacked(GStream& out, G4DPTrackRotationEuler* track);

// The node record both packed forms share: position, rotation, matrix,
// inheritance flags, a marker, the position track, a marker, the rotation
// track, a marker (GPAnimation's LoadAnimationNode reads it back).
void PackNodeAnimation(GStream& out, const G4DPNodeAnimation& animation);
