/*
 * Borrows the caller's pose by pointer, so it must outlive its use here.
 */
#include "gfx/view_pose.h"

namespace qv {

namespace {

const ViewPose g_ownPose;
const ViewPose* g_pose = &g_ownPose;

} // namespace

void SetViewPose(const ViewPose* pose) {
    g_pose = pose ? pose : &g_ownPose;
}

const ViewPose& CurrentViewPose() {
    return *g_pose;
}

} // namespace qv
