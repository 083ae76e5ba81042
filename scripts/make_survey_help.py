#!/usr/bin/env python3
"""Writes src/websurvey/templates/HTML_Help.htm, the survey script's keyword help page:
one section per help topic and an anchor for every setting key and survey
creation keyword (in small letters), which the script box's Help command opens."""
import html
import os

FAMILIES = {
    "heading": "the page heading", "title": "titles", "text": "text paragraphs",
    "footnote": "the footnote", "i": "instruction boxes", "q": "question boxes", "r": "response choices",
}
ATTRS = {
    "fontface": "Font face of {f} (for example Arial).",
    "fontsize": "Font size of {f} in points.",
    "bold": "Yes: {f} in bold.", "underline": "Yes: {f} underlined.", "italics": "Yes: {f} in italics.",
    "justification": "Alignment of {f}: left, center or right.",
    "color": "Text colour of {f}, as # and six hexadecimal digits (right click the line to choose).",
    "bgcolor": "Background colour of {f}.", "border": "Border width of the table of {f}, in pixels.",
    "cellpadding": "Space inside the cells of {f}, in pixels.",
    "cellspacing": "Space between the cells of {f}, in pixels.",
    "width": "Width of the table of {f}, in per cent of the page.",
    "bordercolor": "Border colour of the table of {f}.",
}

TOPICS = [
    ("basicprocedure", "Basic Procedure", [], "Design &gt; Internet Survey opens the script of the study "
     "(a default one is made from the codebook the first time). Edit the lines, press <b>HTML</b> to make the "
     "survey pages, look at them with <b>Preview</b> or <b>Local</b>, then publish them with <b>Server</b>. "
     "Right click any line for help on it, or to choose an image, a colour or a file."),
    ("primarysettings", "Primary Settings", ["primary", "htmlname", "bannerimage", "finishtext", "finishurl",
     "cookie", "onlyonce", "ipcontrol", "webfolderurl", "dropdowndefault"],
     "The first section names and frames the survey. Its values are never stored in a style file."),
    ("headerfooter", "Header & Footer", ["advanced", "repeatbannerimage", "repeatheading", "pagenumbers",
     "continuebuttontext", "submitbuttontext", "progressbar", "footnotetext", "footnoteurl"],
     "What each page shows above and below its questions."),
    ("finishpopups", "Finish & Popups", ["thanks", "closed", "helpwindowwidth", "helpwindowheight",
     "helplinktext", "linktext", "linkurl", "popupbannerimage", "popupfullscreen", "helptext", "helpfilename"],
     "The thank-you and closed messages, and the pop-up and help windows."),
    ("control", "Control", ["method", "email", "restartseconds", "maximizewindow", "breakframe", "autoadvance",
     "branchdelay", "cache", "index", "forceloadersubmit", "extratallblankline", "radiotextposition",
     "textboxtextposition", "largetextboxposition", "largetextboxprogressbar"],
     "How the survey behaves: where answers go (Method: file, email or both), restarts, window and layout options."),
    ("globalattributes", "Global Attributes", ["gjustification", "gcolor", "gbgcolor", "gborder", "gcellpadding",
     "gcellspacing", "gwidth", "gbordercolor", "wallpaper"], "The page as a whole: its table, colours and wallpaper."),
]
for fam, label in [("heading", "Heading"), ("title", "Title"), ("text", "Text"), ("footnote", "Footnote"),
                   ("i", "Instructions"), ("q", "Question"), ("r", "Response")]:
    anchor = {"i": "instructionsattributes", "q": "questionattributes", "r": "responseattributes"}.get(
        fam, fam + "attributes")
    attrs = list(ATTRS)[:7] if fam in ("heading", "title", "text", "footnote") else list(ATTRS)
    keys = [fam + a for a in attrs] + (["rbarcolor"] if fam == "r" else [])
    TOPICS.append((anchor, label + " Attributes", keys, "The look of " + FAMILIES[fam] + "."))
TOPICS += [
    ("passwordsservercontrol", "Passwords - Server & Control", ["passwordtype", "emailme", "keeplog", "showlink"],
     "PasswordType None, Single or Multiple puts a login page in front of the survey. The password is kept in "
     "the password store, never in the script; the server checks a hashed copy."),
    ("passwordscolors", "Passwords - Colors", ["loginbannerimage", "loginbgcolor", "loginwallpaper",
     "loginwindowcolor", "logintext", "passwordtext", "loginbuttontext", "failtext", "failbuttontext"],
     "The look and the texts of the login page."),
    ("passwordssingle", "Passwords - Single", ["password"], "One password for every respondent. Type it in the "
     "settings dialog; the script only says that one is kept in the password store."),
    ("passwordsmultiple", "Passwords - Multiple", ["passwordfile", "passwordfield", "idfield"],
     "A text file whose first line names its fields, separated by tabs; PasswordField and IDField name the "
     "columns that hold each respondent's password and ID."),
    ("serveroverride", "Server Override", ["actiontag", "storagefolder", "scriptfolder", "perl", "mailprogram",
     "smtpmailserver"], "Lines that begin with \"~ \" do nothing. Delete the \"~ \" and type a value to override "
     "the server profile for this survey (not for surveys on the hosting service)."),
    ("heading", "Heading", ["survey"], "A line <b>Heading=</b> in the survey creation section changes the heading from that page on."),
    ("title", "Title", [], "<b>Title=</b> text: a title line on the page."),
    ("text", "Text", [], "<b>Text=</b> text: a paragraph."),
    ("footnotetext", "FootnoteText", [], "<b>FootnoteText=</b> text: the footnote from this page on."),
    ("instructions", "Instructions", [], "<b>Instructions=</b> text: a box of instructions."),
    ("question", "Question", [], "<b>Question=</b> text: a question text without answer fields."),
    ("htmltags", "HTMLTags", [], "Texts may hold the tags &lt;b&gt;, &lt;i&gt;, &lt;u&gt;, &lt;em&gt; and &lt;br&gt;."),
    ("radio", "Radio", [], "<b>Radio Q1</b>: one choice of the value labels. <b>Radio (2) Q1</b> puts them in two columns."),
    ("radiogroup", "Radio Group", [], "<b>RadioGroup Q1 - Q5</b>: a table of questions with the same choices."),
    ("textbox", "TextBox", [], "<b>Textbox Q1</b>: a typed answer."),
    ("textboxgroup", "TextBox Group", [], "<b>TextBox Q1 - Q3</b>: several typed answers to one question. "
     "<b>SUM</b>, <b>RANK</b>, <b>ATLEAST</b>, <b>UPTO</b> and <b>EXACTLY</b> check them together."),
    ("checkbox", "CheckBox", [], "<b>Checkbox Q5 - Q9</b>: any number of choices, one variable each."),
    ("dropdown", "DropDown", [], "<b>Dropdown Q1</b>: a drop-down list of the value labels."),
    ("listbox", "ListBox", [], "<b>ListBox Q1</b>: a list box of the value labels."),
    ("spacingpagination", "Spacing & Pagination", ["blankline", "newpage"], "<b>BlankLine</b> leaves a blank line; "
     "<b>NewPage</b> starts the next page."),
    ("imageslinks", "Images & Links", ["image", "link"], "<b>Image=</b> file: a picture. A line that ends with "
     "<b>link</b> becomes a link."),
    ("helpwindows", "Help Windows", ["helpwindow"], "A line that ends with <b>helpwindow</b> gets a link to a help window."),
    ("popupwindows", "Popup Windows", ["popup", "popupstart", "popupend"], "Lines between <b>POPUP START</b> and "
     "<b>POPUP END</b> make a pop-up page."),
    ("piping", "Piping", [], "(*Q3*) in a text is replaced by the respondent's earlier answer to Q3."),
]
DESCRIPTIONS = {
    "htmlname": "Base name of the survey's pages (name.htm, name_1.htm ...) and of its server script.",
    "bannerimage": "Image file(s) shown at the top of the first page, separated by \";\".",
    "finishtext": "Text of the link on the thank-you page.", "finishurl": "Address the thank-you page links to.",
    "cookie": "None, ID, Partial or Full: how a cookie keeps a respondent from answering twice.",
    "onlyonce": "The same as Cookie.", "ipcontrol": "Yes: refuse a second response from the same IP address.",
    "webfolderurl": "Address of the folder that holds the survey on the web server.",
    "dropdowndefault": "First entry of drop-down lists (for example \"Please choose\").",
    "repeatbannerimage": "Yes: the banner image on every page.", "repeatheading": "Yes: the heading on every page.",
    "pagenumbers": "Yes: page numbers under each page.", "continuebuttontext": "Text of the button to the next page.",
    "submitbuttontext": "Text of the last page's button.", "progressbar": "Yes: a bar showing how far the respondent is.",
    "footnotetext": "Text at the foot of each page.", "footnoteurl": "Address the footnote links to.",
    "thanks": "Message of the thank-you page.", "closed": "Message shown when the survey is closed.",
    "helpwindowwidth": "Width of help windows in pixels.", "helpwindowheight": "Height of help windows in pixels.",
    "helplinktext": "Text of the link that opens a help window.", "linktext": "Text of link lines.",
    "linkurl": "Address of the next link line.", "popupbannerimage": "Yes: banner images in pop-up windows too.",
    "popupfullscreen": "Yes: pop-up windows open maximised.", "helptext": "Text of the next help window.",
    "helpfilename": "Page shown in the next help window.",
    "method": "Where answers go: file (a response file on the server), email, or both.",
    "email": "Your e-mail address, for answers sent by e-mail.",
    "restartseconds": "Seconds after which a finished survey starts again (kiosk use); 0 never.",
    "maximizewindow": "Yes: the survey window fills the screen.", "breakframe": "Yes: the survey leaves a frame it was opened in.",
    "autoadvance": "Yes: the cursor moves on when a field is full.", "branchdelay": "Yes: branching happens when the page is sent.",
    "cache": "Yes: browsers may keep copies of the pages.", "index": "Yes: search engines may list the survey.",
    "forceloadersubmit": "Yes: the respondent's ID number is not shown in the address.",
    "extratallblankline": "Yes: taller blank lines.", "radiotextposition": "Left or Right: where choice texts stand.",
    "textboxtextposition": "Left, Top, Right or Bottom: where a text box's question stands.",
    "largetextboxposition": "Center or Left: where large text boxes stand.",
    "largetextboxprogressbar": "Yes: large text boxes show how much room is left.",
    "passwordtype": "None, Single or Multiple.", "emailme": "No, Valid, Invalid or Both: logins you are told of by e-mail.",
    "keeplog": "No, Valid, Invalid or Both: logins written to the log.", "showlink": "Yes: a link to the finish page on the login page.",
    "loginbannerimage": "Image file(s) at the top of the login page.", "loginbgcolor": "Background colour of the login page.",
    "loginwallpaper": "Background image of the login page.", "loginwindowcolor": "Colour of the login box.",
    "logintext": "Heading of the login page.", "passwordtext": "Prompt beside the password field.",
    "loginbuttontext": "Text of the login button.", "failtext": "Message after a wrong password.",
    "failbuttontext": "Text of the button back to the login page.",
    "password": "Shows (kept in the password store) when a single password is set; type the password in the settings window.",
    "passwordfile": "Text file of respondents and passwords (first line: the field names, separated by tabs).",
    "passwordfield": "Field of the password file that holds the passwords.", "idfield": "Field that holds the respondents' ID numbers.",
    "actiontag": "Address of the server script folder.", "storagefolder": "Server folder where responses are stored.",
    "scriptfolder": "Server folder of the scripts.", "perl": "Path of Perl on the server.",
    "mailprogram": "Mail program on the server.", "smtpmailserver": "SMTP server the server script sends mail through.",
    "wallpaper": "Background image of the pages.", "rbarcolor": "Colour of every other row in question tables.",
}

EXTRA = {"slider": "<b>Slider Q1</b>: a slider over the value range.", "sum": "Answers must add up to a total.",
         "rank": "Answers must be the ranks 1, 2, 3 ...", "atleast": "At least so many answers.",
         "upto": "At most so many answers.", "exactly": "Exactly so many answers."}

def main():
    out = ['<!DOCTYPE html>', '<html><head><meta charset="windows-1252"><title>Survey script help</title>',
           '<style>body{font-family:sans-serif;font-size:10pt;margin:12px} h2{color:#000080;border-bottom:1px solid #ccc}'
           ' dt{font-weight:bold;margin-top:6px}</style></head><body>', '<h1>The survey script</h1>']
    for anchor, title, keys, text in TOPICS:
        out.append('<h2><a name="%s" id="%s"></a>%s</h2>' % (anchor, anchor, html.escape(title)))
        out.append('<p>%s</p>' % text)
        if keys:
            out.append('<dl>')
            for key in keys:
                if key in ("primary", "advanced", "survey"):
                    out.append('<a name="%s" id="%s"></a>' % (key, key))
                    continue
                desc = ""
                for fam in sorted(FAMILIES, key=len, reverse=True):
                    if key.startswith(fam) and key[len(fam):] in ATTRS:
                        desc = ATTRS[key[len(fam):]].format(f=FAMILIES[fam])
                        break
                desc = desc or DESCRIPTIONS.get(key, title + ".")
                out.append('<dt><a name="%s" id="%s"></a>%s=</dt><dd>%s</dd>' % (key, key, key, desc))
            out.append('</dl>')
    out.append('<h2>More checks</h2><dl>')
    for key, text in EXTRA.items():
        out.append('<dt><a name="%s" id="%s"></a>%s</dt><dd>%s</dd>' % (key, key, key.upper(), text))
    out.append('</dl><p><a href="#">Top</a></p></body></html>')
    path = os.path.join(os.path.dirname(__file__), "..", "src", "websurvey", "templates", "HTML_Help.htm")
    with open(path, "w", encoding="cp1252", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")

main()
