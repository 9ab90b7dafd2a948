// A room with a physics world and instances whose bodies the tests make, for
// the physics tests. Each test's end empties the tables and numbers anew.
#pragma once

#include <gtest/gtest.h>

#include "base/Console.h"
#include "common/CaptureConsole.h"
#include "common/KeepGlobal.h"
#include "physics/PhysicsFixture_Class.h"
#include "physics/PhysicsObject_Class.h"
#include "physics/PhysicsJoint_Class.h"
#include "physics/PhysicsWorld_Class.h"
#include "runner/hosts/Host_Physics.h"
#include "runner/TestWorld.h"

class PhysicsTest : public testing::Test {
public:
    void SetUp() override
    {
        g_Headless = true;
        Runner_InstallPhysicsHost();
        m_Room = TestWorld_Begin();
        m_Room->room_speed = 60;
        m_World = new CPhysicsWorld(0.1f, 60);
        m_Room->m_pPhysicsWorld = m_World;
    }
    void TearDown() override
    {
        TestWorld_End();
        PhysicsFixture_DeleteAll();
        PhysicsJoint_DeleteAll();
    }

    // An object with no events; its index.
    int32_t NewObject() { return Object_Add(); }

    CInstance* NewInstance(float x, float y, int32_t object = -1)
    {
        if (object < 0) object = m_DefaultObject >= 0 ? m_DefaultObject : (m_DefaultObject = NewObject());
        return m_Room->AddInstance(x, y, object);
    }

    // A box fixture of the given half size in pixels and density, bound to
    // the instance; the bind id.
    int32_t BindBox(CInstance* inst, float halfW, float halfH, float density)
    {
        CPhysicsFixture* f = PhysicsFixture_Create();
        f->SetBoxShape(halfW * m_World->m_Scale, halfH * m_World->m_Scale);
        f->m_Def.density = density;
        int32_t id = m_World->BindFixture(f, inst, 0, 0);
        PhysicsFixture_Delete(f->m_ID);
        return id;
    }

    static CPhysicsObject* Obj(CInstance* inst) { return static_cast<CPhysicsObject*>(inst->Extra().m_pPhysicsBody); }

    CRoom* m_Room = nullptr;
    CPhysicsWorld* m_World = nullptr;
    int32_t m_DefaultObject = -1;
    // Headless for this test only.
    KeepGlobal<bool> m_KeepHeadless{g_Headless};
};
