#include "game/puzzles/password_box.h"

#include "game/frame/game_manager.h"
#include "game/frame/sound_script.h"
#include "game/frame/staging.h"
#include "game/inventory/item_bar.h"
#include "game/puzzles/keys.h"

using namespace engine;
using game::kParking;

namespace {
constexpr const char* kScrewOut = "PW_Box[Screw_None]";

bool named(const SceneObject* o, const char* name) { return o->sprite() && o->sprite()->name == name; }

template <class T>
void findSound(T& s, SceneObject* sound) {
    s.Sound = sound;
    s.SoundScript = sound->template script<::SoundScript>();
}

// The children of the password-box close-up, which every control of it looks up.
const char* const kCloseUpChildren[] = {"skin", "upLeft", "upRight", "downLeft", "downRight", "no",
                                        "no/no1", "no/no2", "no/no3", "no/no4", "noPos", "button", "key2"};

void checkCloseUp(const Script& s, Validator& v) {
    const SceneObject* view = s.owner().scene().findWithTag("obj_PW_box");
    if (!view) return;
    for (const char* child : kCloseUpChildren)
        if (!resolveRelative(const_cast<SceneObject*>(view), child))
            v.problem("", "the password-box close-up " + view->path() + " has no child \"" + child + "\"");
}
}  // namespace

// ---- Obj_PWBox_Screw ----

void Obj_PWBox_Screw::describe(ClassBuilder<Obj_PWBox_Screw>& c) {
    c.sceneSet("empty", &Obj_PWBox_Screw::empty)
        .state("ItemsMain", &Obj_PWBox_Screw::ItemsMain)
        .state("ItemsMainScript", &Obj_PWBox_Screw::ItemsMainScript)
        .state("Sound", &Obj_PWBox_Screw::Sound)
        .state("SoundScript", &Obj_PWBox_Screw::SoundScript)
        .handler<&Obj_PWBox_Screw::OnTouchUp>("OnTouchUp")
        .tags({"ItemsMain", "Sound"})
        .check([](const Obj_PWBox_Screw& s, Validator& v) {
            if (s.empty && s.empty->name != kScrewOut) v.problem("empty", std::string("must be named \"") + kScrewOut + "\"");
        });
}

void Obj_PWBox_Screw::start() {
    ItemsMain = findWithTag("ItemsMain");
    ItemsMainScript = ItemsMain->script<::ItemsMain>();
    findSound(*this, findWithTag("Sound"));
}

void Obj_PWBox_Screw::OnTouchUp() {
    if (ItemsMainScript->selectedItem() != 9) return;
    if (owner().sprite() == empty) return;
    owner().setSprite(empty);
    SoundScript->PlaySound(SoundScript->screw);
}

// ---- Obj_PWBox_button ----

void Obj_PWBox_button::describe(ClassBuilder<Obj_PWBox_button>& c) {
    c.state("skin", &Obj_PWBox_button::skin)
        .sceneSet("up", &Obj_PWBox_button::up)
        .sceneSet("down", &Obj_PWBox_button::down)
        .state("Sound", &Obj_PWBox_button::Sound)
        .state("SoundScript", &Obj_PWBox_button::SoundScript)
        .handler<&Obj_PWBox_button::OnTouchDown>("OnTouchDown")
        .handler<&Obj_PWBox_button::OnTouchUp>("OnTouchUp")
        .tags({"Sound"})
        .paths({"../skin"});
}

void Obj_PWBox_button::start() {
    skin = findRelative("../skin");
    findSound(*this, findWithTag("Sound"));
}

void Obj_PWBox_button::OnTouchDown() {
    skin->setSprite(down);
    SoundScript->PlaySound(SoundScript->pwboxbutton);
}

void Obj_PWBox_button::OnTouchUp() { skin->setSprite(up); }

// ---- Obj_PWBox_no ----

void Obj_PWBox_no::describe(ClassBuilder<Obj_PWBox_no>& c) {
    c.sceneSet("n1", &Obj_PWBox_no::n1)
        .sceneSet("n2", &Obj_PWBox_no::n2)
        .sceneSet("n3", &Obj_PWBox_no::n3)
        .sceneSet("n4", &Obj_PWBox_no::n4)
        .sceneSet("n5", &Obj_PWBox_no::n5)
        .sceneSet("n6", &Obj_PWBox_no::n6)
        .sceneSet("n7", &Obj_PWBox_no::n7)
        .sceneSet("n8", &Obj_PWBox_no::n8)
        .sceneSet("n9", &Obj_PWBox_no::n9)
        .sceneSet("n0", &Obj_PWBox_no::n0)
        .state("no1", &Obj_PWBox_no::no1)
        .state("no2", &Obj_PWBox_no::no2)
        .state("no3", &Obj_PWBox_no::no3)
        .state("no4", &Obj_PWBox_no::no4)
        .state("Sound", &Obj_PWBox_no::Sound)
        .state("SoundScript", &Obj_PWBox_no::SoundScript)
        .handler<&Obj_PWBox_no::OnTouchUp>("OnTouchUp")
        .tags({"no1", "no2", "no3", "no4", "Sound"});
}

void Obj_PWBox_no::start() {
    no1 = findWithTag("no1");
    no2 = findWithTag("no2");
    no3 = findWithTag("no3");
    no4 = findWithTag("no4");
    findSound(*this, findWithTag("Sound"));
}

void Obj_PWBox_no::OnTouchUp() {
    const Sprite* digits[] = {n0, n1, n2, n3, n4, n5, n6, n7, n8, n9};
    const Sprite* shown = owner().sprite();
    for (int d = 0; d < 10; ++d)
        if (shown == digits[d]) {
            owner().setSprite(digits[(d + 1) % 10]);
            break;
        }
    const char* names[] = {"no1", "no2", "no3", "no4"};
    SceneObject* copies[] = {no1, no2, no3, no4};
    for (int i = 0; i < 4; ++i)
        if (owner().name() == names[i]) {
            copies[i]->setSprite(owner().sprite());
            break;
        }
    SoundScript->PlaySound(SoundScript->pwboxnumber);
}

// ---- Obj_PWBox_open ----

void Obj_PWBox_open::describe(ClassBuilder<Obj_PWBox_open>& c) {
    c.state("skin", &Obj_PWBox_open::skin)
        .sceneSet("open", &Obj_PWBox_open::open)
        .sceneSet("close", &Obj_PWBox_open::close)
        .state("Key2Box", &Obj_PWBox_open::Key2Box)
        .state("Key2BoxScript", &Obj_PWBox_open::Key2BoxScript)
        .state("Sound", &Obj_PWBox_open::Sound)
        .state("SoundScript", &Obj_PWBox_open::SoundScript)
        .handler<&Obj_PWBox_open::OnTouchUp>("OnTouchUp")
        .tags({"Sound"})
        .paths({"../skin", "../key2"})
        .check([](const Obj_PWBox_open& o, Validator& v) {
            if (o.open && o.open->name != "PW_Box[Unlocked_Open]") v.problem("open", "must be named \"PW_Box[Unlocked_Open]\"");
            if (o.close && o.close->name != "PW_Box[Unlocked_Closed]")
                v.problem("close", "must be named \"PW_Box[Unlocked_Closed]\"");
            const SceneObject* k = resolveRelative(const_cast<SceneObject*>(&o.owner()), "../key2");
            const key2box* key = k ? k->script<key2box>() : nullptr;
            if (!key) v.problem("Key2BoxScript", "the close-up's child \"key2\" must carry key2box");
            else if (key->open != o.open) v.problem("open", "must be the very sprite key2box takes as the open box");
        });
}

void Obj_PWBox_open::start() {
    skin = findRelative("../skin");
    Key2Box = findRelative("../key2");
    Key2BoxScript = Key2Box->script<::key2box>();
    findSound(*this, findWithTag("Sound"));
}

void Obj_PWBox_open::OnTouchUp() {
    if (named(skin, "PW_Box[Unlocked_Closed]")) {
        skin->setSprite(open);
        SoundScript->PlaySound(SoundScript->pwboxopen);
    } else if (named(skin, "PW_Box[Unlocked_Open]")) {
        skin->setSprite(close);
        SoundScript->PlaySound(SoundScript->pwboxclose);
    } else {
        return;
    }
    Key2BoxScript->checkShow = true;
}

// ---- Obj_PWBox_return ----

void Obj_PWBox_return::describe(ClassBuilder<Obj_PWBox_return>& c) {
    c.state("obj_PWBox", &Obj_PWBox_return::obj_PWBox)
        .state("skin", &Obj_PWBox_return::skin)
        .sceneSet("close", &Obj_PWBox_return::close)
        .state("Key2Box", &Obj_PWBox_return::Key2Box)
        .state("Key2BoxScript", &Obj_PWBox_return::Key2BoxScript)
        .handler<&Obj_PWBox_return::OnTouchUp>("OnTouchUp")
        .tags({"obj_PW_box"})
        .paths({"../key2"})
        .check([](const Obj_PWBox_return& r, Validator& v) {
            checkCloseUp(r, v);
            if (r.close && r.close->name != "PW_Box[Unlocked_Closed]")
                v.problem("close", "must be named \"PW_Box[Unlocked_Closed]\"");
        });
}

void Obj_PWBox_return::start() {
    obj_PWBox = findWithTag("obj_PW_box");
    skin = obj_PWBox->child("skin");
    Key2Box = findRelative("../key2");
    Key2BoxScript = Key2Box->script<::key2box>();
}

void Obj_PWBox_return::OnTouchUp() {
    obj_PWBox->setPosition(kParking);
    if (named(skin, "PW_Box[Unlocked_Open]")) {
        skin->setSprite(close);
        Key2BoxScript->checkShow = true;
    }
}

// ---- Obj_PWBox_unlock ----

void Obj_PWBox_unlock::describe(ClassBuilder<Obj_PWBox_unlock>& c) {
    c.state("skin", &Obj_PWBox_unlock::skin)
        .state("upLeft", &Obj_PWBox_unlock::upLeft)
        .state("upRight", &Obj_PWBox_unlock::upRight)
        .state("downLeft", &Obj_PWBox_unlock::downLeft)
        .state("downRight", &Obj_PWBox_unlock::downRight)
        .state("button", &Obj_PWBox_unlock::button)
        .state("n1", &Obj_PWBox_unlock::n1)
        .state("n2", &Obj_PWBox_unlock::n2)
        .state("n3", &Obj_PWBox_unlock::n3)
        .state("n4", &Obj_PWBox_unlock::n4)
        .state("no1", &Obj_PWBox_unlock::no1)
        .state("no2", &Obj_PWBox_unlock::no2)
        .state("no3", &Obj_PWBox_unlock::no3)
        .state("no4", &Obj_PWBox_unlock::no4)
        .state("noPos", &Obj_PWBox_unlock::noPos)
        .sceneSet("open", &Obj_PWBox_unlock::open)
        .sceneSet("off", &Obj_PWBox_unlock::off)
        .state("GameManager", &Obj_PWBox_unlock::GameManager)
        .state("GameManagerScript", &Obj_PWBox_unlock::GameManagerScript)
        .state("Sound", &Obj_PWBox_unlock::Sound)
        .state("SoundScript", &Obj_PWBox_unlock::SoundScript)
        .handler<&Obj_PWBox_unlock::OnTouchUp>("OnTouchUp")
        .tags({"no1", "no2", "no3", "no4", "noPos", "pwButton", "GameManager", "Sound"})
        .paths({"..", "../skin", "../upLeft", "../upRight", "../downLeft", "../downRight", "../button", "../no",
                "../no/no1", "../no/no2", "../no/no3", "../no/no4", "../noPos"})
        .check([](const Obj_PWBox_unlock& u, Validator& v) {
            if (u.off && u.off->name != "PW_Box[Unlocked_Closed]")
                v.problem("off", "must be named \"PW_Box[Unlocked_Closed]\" for the lid to open after unlocking");
            if (auto* copy = u.owner().scene().findWithTag("no1"); copy && !copy->parent())
                v.problem("no1", "the wheel copies need a parent to move into place");
        });
}

void Obj_PWBox_unlock::start() {
    skin = findRelative("../skin");
    upLeft = findRelative("../upLeft");
    upRight = findRelative("../upRight");
    downLeft = findRelative("../downLeft");
    downRight = findRelative("../downRight");
    button = findRelative("../button");
    n1 = findRelative("../no/no1");
    n2 = findRelative("../no/no2");
    n3 = findRelative("../no/no3");
    n4 = findRelative("../no/no4");
    no1 = findWithTag("no1");
    no2 = findWithTag("no2");
    no3 = findWithTag("no3");
    no4 = findWithTag("no4");
    noPos = findWithTag("noPos");
    GameManager = findWithTag("GameManager");
    GameManagerScript = GameManager->script<::GameManager>();
    findSound(*this, findWithTag("Sound"));
}

void Obj_PWBox_unlock::OnTouchUp() {
    if (named(upLeft, kScrewOut) && named(upRight, kScrewOut) && named(downLeft, kScrewOut) &&
        named(downRight, kScrewOut) && named(skin, "PW_Box[Alpha]")) {
        skin->setSprite(open);
        GameManagerScript->comment->setText("*?!");
        SoundScript->PlaySound(SoundScript->unlockscrew);
        // The wheel group moves onto the close-up's marker; each child is looked up afresh.
        findRelative("../no")->setPosition(findRelative("../noPos")->position());
        findRelative("../no")->setEulerAngles(findRelative("../noPos")->eulerAngles());
        findRelative("../no")->setLocalScale(findRelative("../noPos")->localScale());
        findWithTag("pwButton")->setPosition(kParking);
        SceneObject* copies = no1->parent();
        copies->setPosition(noPos->position());
        copies->setEulerAngles(noPos->eulerAngles());
        return;
    }
    if (named(skin, "PW_Box[NoBolt2]")) {
        skin->setSprite(off);
        GameManagerScript->comment->setText("*..........");
        for (SceneObject* o : {button, n1, n2, n3, n4, no1, no2, no3, no4}) o->setPosition(kParking);
    }
}

// ---- screw ----

void screw::describe(ClassBuilder<screw>& c) {
    c.sceneSet("empty", &screw::empty)
        .state("obj_PW_box", &screw::obj_PW_box)
        .state("sul", &screw::sul)
        .state("sur", &screw::sur)
        .state("sdl", &screw::sdl)
        .state("sdr", &screw::sdr)
        .tags({"obj_PW_box"})
        .check([](const screw& s, Validator& v) { checkCloseUp(s, v); });
}

void screw::start() {
    obj_PW_box = findWithTag("obj_PW_box");
    sul = obj_PW_box->child("upLeft");
    sur = obj_PW_box->child("upRight");
    sdl = obj_PW_box->child("downLeft");
    sdr = obj_PW_box->child("downRight");
    // Which of the box's screws this one follows, by its own name (which never changes).
    const char* names[] = {"sul", "sur", "sdl", "sdr"};
    for (int i = 0; i < 4; ++i)
        if (owner().name() == names[i]) follows_ = i;
}

void screw::update() {
    if (follows_ < 0) return;
    static constexpr SceneObject* screw::*kScrews[] = {&screw::sul, &screw::sur, &screw::sdl, &screw::sdr};
    const SceneObject* followed = this->*kScrews[follows_];
    // The name is compared only when the followed screw shows another picture.
    const Sprite* shown = followed->sprite();
    if (shown != seen_) {
        seen_ = shown;
        seenOut_ = named(followed, kScrewOut);
    }
    if (seenOut_) owner().setSprite(empty);
}
