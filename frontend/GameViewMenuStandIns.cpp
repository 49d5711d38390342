// The in-game menu and the objectives form are not in this build: each
// operation says so once and opens nothing. Esc still pauses the game and
// Space resumes it.

#include "frontend/GameViewForm.h"

namespace
{
bool MenuSaid = false;
bool ObjectivesSaid = false;
} // namespace

void GGameViewForm::OpenGameMenu(int)
{
    NotAvailableOnce(MenuSaid, "In-game menu");
}

void GGameViewForm::CloseMenus(bool resume)
{
    if (resume && Controls != nullptr)
        Controls->SetGameSpeed(RequestedSpeed);
}

bool GGameViewForm::IsGameMenuOpen() const
{
    return false;
}

bool GGameViewForm::OnMenuCommand(GWidget*, uint32, uint32)
{
    return false;
}

void GGameViewForm::OpenObjectivesForm()
{
    NotAvailableOnce(ObjectivesSaid, "Objectives form");
}

void GGameViewForm::CloseObjectivesForm() {}

bool GGameViewForm::IsObjectivesFormOpen() const
{
    return false;
}
