# Sourced by the login benchmarks: make_login_survey TEMPLATES WORK SURVEY
# makes up the survey's login script from the templates password.pl and
# script_shared.pl as the generator makes it, with its password file and
# start page, in WORK/SURVEY (login.pl, data/, pages/).
make_login_survey() {
    local templates="$1" work="$2" survey="$3"
    mkdir -p "$work/$survey/data" "$work/$survey/pages"
    perl -e 'print crypt("right", q($6$benchsalt$)), "\n"' > "$work/$survey/data/$survey.text"
    printf '<html><form>\n<!-- Orvalis for Windows -->\n</form></html>\n' > "$work/$survey/pages/${survey}_start.htm"
    perl -e '
        my ($template, $shared, $survey, $folder) = @ARGV;
        local $/;
        open(my $t, "<", $template) or die; my $text = <$t>;
        open(my $s, "<", $shared) or die; my $part = <$s>;
        $text =~ s/^# \[script_shared\]$/$part/m;
        my %v = (base_name => $survey, password_type => 1, prefix => "$folder/data/",
                 web_folder_url => "http://127.0.0.1/$survey/", page_folder => "$folder/pages/",
                 site_storage => 1, login_key => "a" x 64, keep_log => 0, email_me => 0,
                 domain => "127.0.0.1", fail_text => "That password is not known.");
        $text =~ s/^our \$$_ = \x27[^\x27]*\x27;/our \$$_ = \x27$v{$_}\x27;/m foreach keys %v;
        print $text;' "$templates/password.pl" "$templates/script_shared.pl" \
        "$survey" "$work/$survey" > "$work/$survey/login.pl"
}
