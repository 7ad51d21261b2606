#pragma once

#include "platform/content/Content.h"

namespace game {

/// What the meta-game's components expect of the content: the character
/// upgrade screen's displays, the missions screen's buttons and where the
/// missions manager sits, advert buttons that select a reward kind before they
/// load an advert, and purchase buttons that sell one of the ten products to
/// the purchase handler, once per click.
void MetaRules(engine::ContentCheck& check);

} // namespace game
