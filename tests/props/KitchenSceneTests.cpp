// The canyon's kitchen props, in the default scene.

#include <cstdio>
#include <cstdlib>

#include "props/PropsTestKit.h"

namespace quom::test {
namespace {

TEST_F(KitchenTest, Explore) {
  engine::LogCapture log(true);
  LoadCanyon();
  Run(1.0f);
  PlacePlayer(8.7f, -5.1f, 0, 10);
  Container* cup = waterCup();
  ASSERT_NE(cup, nullptr);
  engine::Rigidbody* body = cup->rigidBody();
  body->SetPosition(engine::Vector3(8.7f, 1.23f, -4.35f));
  body->SetRotation(engine::Quaternion::identity());
  Run(0.5f);
  auto p = cup->transform()->position();
  std::printf("cup at (%.2f %.2f %.2f)\n", p.x, p.y, p.z);
  Valve* valve = coldValve();
  PlayerHandState* hand = player->rightPlayerHandState();
  hand->GrabItemRigidBody(valve);
  std::printf("held %d mult %.2f holdType %d\n", hand->heldItem.Get() == valve, player->enableMouseRotationMult, int(hand->holdType));
  valve->ApplyTwist(-180);
  Run(1.0f);
  std::printf("cup amount %.3f sink %d\n", cup->substanceAmount(), sink()->running());
  valve->ApplyTwist(400);
  Run(1.0f);
  std::printf("cup amount %.3f sink %d twist %.2f\n", cup->substanceAmount(), sink()->running(), valve->currTwist);
  hand->AttemptDrop();
  std::printf("mult %.2f\n", player->enableMouseRotationMult);
}

}  // namespace
}  // namespace quom::test
namespace quom::test {
TEST_F(KitchenTest, Calib) {
  LoadCanyon();
  auto pr = [&](const char* w) {
    auto e = player->head()->rotation().eulerAngles();
    auto p = player->transform()->position();
    std::printf("%s yaw %.3f pitch %.3f pos (%.3f %.3f %.3f)\n", w, e.y, e.x, p.x, p.y, p.z);
  };
  Play("_calib.json");
  Run(1.0f); pr("start");
  Run(2.0f); pr("walk 1s");
  Run(4.0f); pr("walk 3s");
  Run(2.0f); pr("run 1s");
  Run(1.0f); pr("strafe 0.5");
}
}

namespace quom::test {
TEST_F(KitchenTest, Trace) {
  engine::LogCapture log;
  LoadCanyon();
  const char* script = std::getenv("TRACE_SCRIPT");
  Play(script ? script : "sink.json");
  const float total = std::getenv("TRACE_SECONDS") ? std::atof(std::getenv("TRACE_SECONDS")) : 30;
  size_t seen = 0;
  for (float t = 0; t < total; t += 0.5f) {
    Run(0.5f);
    auto e = player->head()->rotation().eulerAngles();
    auto p = player->transform()->position();
    std::printf("t=%.1f yaw %.1f pitch %.1f pos (%.2f %.2f) mult %.0f", engine::Time::time(), e.y, e.x, p.x, p.z, player->enableMouseRotationMult);
    for (auto* h : {player->rightPlayerHandState(), player->leftPlayerHandState()})
      std::printf(" | %s", h->heldItem ? h->heldItem->gameObject()->name().c_str() : "-");
    if (Container* c = waterCup()) { auto q = c->transform()->position(); std::printf(" | cup %.2f at (%.2f %.2f %.2f) up %.2f", c->substanceAmount(), q.x, q.y, q.z, c->transform()->up().y); }
    if (Liquid* d = drinkCup()) { std::printf(" | drink %.2f up %.2f", d->fill, d->transform()->up().y); }
    if (ContainerLid* l = lid()) { auto q = l->transform()->position(); std::printf(" | lid (%.2f %.2f %.2f) on %d", q.x, q.y, q.z, flourJar()->isLidClosed()); }
    if (Container* j = flourJar()) { std::printf(" | jar %.2f up %.2f", j->substanceAmount(), j->transform()->up().y); }
    std::printf("\n");
    for (; seen < log.lines().size(); ++seen) {
      const std::string& l = log.lines()[seen].text;
      if (l.find("picked up") != std::string::npos || l.find("[Sink]") != std::string::npos || l.find("[Container]") != std::string::npos ||
          l.find("[Lid]") != std::string::npos || l.find("[Liquid]") != std::string::npos || l.find("stand-in") != std::string::npos || l.find("ERROR") != std::string::npos)
        std::printf("   LOG %s\n", l.c_str());
    }
  }
}
}
