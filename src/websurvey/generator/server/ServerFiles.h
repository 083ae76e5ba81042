#pragma once
// The server side of a generation run, on the run's state: the server
// script, the loader page, the login page with the password files, the
// finishing pages. Files are staged on the state like every page of the run.
// (The answer checks that renderers ask for are in AnswerChecks.h.)

struct GenerationState;
struct EntryPageValues;
struct ServerScriptValues;

// The values the server and login scripts are given, from the run.
ServerScriptValues ScriptValuesOf(const GenerationState& state);
EntryPageValues EntryValuesOf(const GenerationState& state);

// The server script (orvalis12.pl adapted) under the name the form's action
// gives it, in the project folder. Every survey and popup page writes it.
void WriteServerScript(GenerationState& state);
// The loader page PageBaseName + ".htm" (after survey page 1).
void WriteLoaderPage(GenerationState& state);
// For a survey with passwords (after the server script of page 1): the loader
// moves to its "_start" name, the login page takes its place, and password.pl
// and the password file are made. A missing password file is a warning.
void WriteLoginPage(GenerationState& state);
// The thank-you and closed pages, and with cookie or address control the
// cutter and cookie-cutter pages.
void ThankyouHTML(GenerationState& state);
