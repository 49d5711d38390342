#pragma once
// What the packer tests share: the refusal a packer throws, which each
// resource table then meets with its own rule (stop or fallback).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/cache/Packers.h"

// The text of the GPackError that pack() throws; "<packed>" when it packs.
template <typename Pack> std::string PackRefusal(Pack pack)
{
    try
    {
        pack();
    }
    catch (const GPackError& error)
    {
        return error.What();
    }
    return "<packed>";
}
