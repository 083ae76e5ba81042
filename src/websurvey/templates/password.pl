#!/usr/bin/perl
# Orvalis survey script.
# Survey login script: checks the password the login page posts against the
# survey's password file, which holds salted hashes only, then starts the
# survey. Where the file lies and how it is read are written in when the
# survey is generated; nothing the login page posts besides the password
# changes them. Logs and notices never hold a typed password.
#
# A respondent who logs in gets an ID (the password file's, else a new one)
# and a token made from it with the survey's login key; the server script
# stores answers only with the two.
#
# The password file, the login log and the count of failed logins per address
# live in the storage folder, outside the web site's document root. An
# address that keeps failing is slowed down, then refused for a while. Once
# too many wrong passwords came in within an hour, the survey takes the tries
# of addresses without a right password that day one at a time, so that
# many addresses cannot guess on together while members still get in. When
# the count cannot be kept, no password is checked.
use strict;
use warnings;
use Fcntl qw(:flock O_WRONLY O_APPEND O_CREAT O_RDWR O_TRUNC);
use FindBin;

# --- Written in by the generator -------------------------------------------
our $NTServer = 'N';
our $prefix = '';
our $cookie_name = '[cookie_name]';
our $domain = '[domain]';
our $MailMethod = '1';
our $SMTPMailServer = 'mail.example.invalid';
our $SMTPPort=25;
our $mailprog = '/usr/sbin/sendmail';
our $base_name = '[base_name]';
our $recipient = '[recipient]';
our $web_folder_url = '[web_folder_url]';
our $page_folder = '[page_folder]';
our $password_type = '[password_type]';
our $password_field = '[password_field]';
our $id_field = '[id_field]';
our $email_me = '[email_me]';
our $keep_log = '[keep_log]';
our $fail_text = '[fail_text]';
our $fail_button_text = '[fail_button_text]';
our $login_key = '[login_key]';
our $site_storage = '[site_storage]';
# ---------------------------------------------------------------------------

binmode STDOUT;
$| = 1;

# What a survey refused its storage folder cannot do.
our $StorageUse = 'take logins';

# Wrong passwords from one address: after $SlowAfter each try waits a second;
# at $BlockAfter the address is refused until $BlockSeconds after its last
# wrong one. A password is counted only once it has been found wrong, in the
# same hold of the count's lock as its check, so a right one never counts and
# tries sent at once cannot slip under the limit together.
my $SlowAfter = 3;
my $BlockAfter = 10;
my $BlockSeconds = 3600;
# Wrong passwords from all addresses together within $BlockSeconds: past
# this many, a try from an address without a right password within
# $KnownSeconds waits its turn, one every $TurnSeconds for the whole survey, and is refused
# when its turn lies more than $LongestWait seconds ahead. So within an hour
# at most $SurveyCeiling + 3600 / $TurnSeconds wrong passwords are checked
# from all such addresses together (3,700), and at most $BlockAfter from any
# one address; a member with the right password gets in after the wait.
my $SurveyCeiling = 100;
my $TurnSeconds = 1;
my $LongestWait = 60;
my $KnownSeconds = 86400;
# The member file's column of password indexes (see Check).
my $IndexField = 'PasswordIndex';

main();
exit 0;

sub main {
    Page('Login', 'This survey has not been set up on the server.')
      unless $base_name =~ /^[A-Za-z0-9_][A-Za-z0-9._ -]*$/ && $password_type =~ /^[12]$/;
    Page('Login', 'Please use the login page of the survey.') unless ($ENV{'REQUEST_METHOD'} || '') eq 'POST';
    if (index($ENV{'HTTP_REFERER'} || '', '://') < 0 || !FromSurveySite($ENV{'HTTP_REFERER'})) { Page('Login', 'Please use the login page of the survey.'); }
    my $problem = StorageProblem();
    Page('Login', $problem) if $problem ne '';
    my $form = ReadForm();
    my $typed = defined $form->{'password'} ? $form->{'password'} : '';
    my $ip = $ENV{'REMOTE_ADDR'} || '';
    my ($tries, $wait) = AwaitTurn($ip);
    if ($wait < 0) {
        Note(0, '', $ip);
        Page('Login', 'Too many wrong passwords are being tried for this survey just now. Please try again in a few minutes.');
    }
    if ($tries >= $BlockAfter) {
        Note(0, '', $ip);
        Page('Login', 'Too many wrong passwords have been tried from your address. Logins from it are refused for an hour after the last try.');
    }
    $wait += 1 if $tries >= $SlowAfter;
    sleep $wait if $wait > 0;
    my ($ok, $id, $blocked);
    ($ok, $id, $tries, $blocked) = CheckAndCount($ip, $typed);
    if ($blocked) {
        Note(0, '', $ip);
        Page('Login', 'Too many wrong passwords have been tried from your address. Logins from it are refused for an hour after the last try.');
    }
    Note($ok, $id, $ip);
    if (!$ok) {
        my $back = Html($web_folder_url . $base_name . '.htm');
        print "Content-Type: text/html\r\n\r\n";
        print "<html><head><title>Login</title></head><body>\r\n<div align=\"center\">\r\n";
        print '<p>', Html($fail_text), "</p>\r\n";
        if ($tries >= $BlockAfter) {
            print "<p>Too many wrong passwords have been tried from your address: logins from it are now refused for an hour.</p>\r\n";
        } elsif ($tries >= $SlowAfter) {
            print '<p>After ', $BlockAfter - $tries, " more wrong passwords, logins from your address will be refused for an hour.</p>\r\n";
        }
        print "<form action=\"$back\" method=\"get\"><input type=\"submit\" value=\"", Html($fail_button_text),
          "\"></form>\r\n</div>\r\n</body></html>\r\n";
        return;
    }
    StartSurvey($id);
}

sub ReadForm {
    my $data = '';
    my $length = $ENV{'CONTENT_LENGTH'} || 0;
    Page('Login', 'The page sent too much data.') if $length > 100_000;
    if ($length > 0) { binmode STDIN; read(STDIN, $data, $length); }
    my %form;
    foreach my $pair (split /[&;]/, $data) {
        my ($name, $value) = split /=/, $pair, 2;
        next unless defined $name;
        $value = '' unless defined $value;
        for ($name, $value) { tr/+/ /; s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge; }
        $form{$name} = $value unless exists $form{$name};
    }
    return \%form;
}

sub StorageFolder {
    my $folder = $prefix;
    $folder = "$FindBin::Bin/$folder" unless $folder =~ m{^/} || $folder =~ /^[A-Za-z]:/;
    $folder .= '/' unless $folder =~ m{[/\\]$};
    return $folder;
}

# The password file, in the storage folder only: beside this script a web
# server might hand it to anyone.
sub PasswordLines {
    if (open(my $in, '<', StorageFolder() . $base_name . '.text')) {
        binmode $in;
        my @lines = <$in>;
        close $in;
        s/[\r\n]+$// foreach @lines;
        return @lines;
    }
    return ();
}

# [storage_check]

# The referer's host is the survey's domain (or a host under it); with no
# domain written in, the host of the survey's web folder.
sub FromSurveySite {
    my ($referer) = @_;
    my $want = lc $domain;
    ($want) = lc($web_folder_url) =~ m{^[a-z][a-z0-9+.-]*://([^/?#]*)} if $want eq '' || $want eq '[domain]';
    return 0 unless defined $want && $want ne '';
    $want =~ s/^.*\@//;
    $want =~ s/:\d*$// unless $want =~ /^\[/ && $want !~ /\]:/;
    $want =~ s/\.$//;
    my ($host) = $referer =~ m{^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)};
    return 0 unless defined $host;
    $host = lc $host;
    $host =~ s/^.*\@//;
    if ($host =~ /^(\[[^\]]*\])/) { $host = $1; } else { $host =~ s/:\d*$//; }
    $host =~ s/\.$//;
    return 0 if $host eq '';
    return $host eq $want
      || ($want =~ /[a-z]/ && length($host) > length($want) + 1 && substr($host, -length($want) - 1) eq ".$want");
}

# The tries file: one line per address, "address TAB wrong passwords TAB time
# of the last one", a line "+address TAB 0 TAB time" for an address whose
# last right password came at that time, and "#turn TAB 0 TAB time" for the
# next free turn; lines older than the block time (the right passwords' older
# than $KnownSeconds) are dropped at every writing, so the file holds the
# addresses of one hour and the members' of one day. It is read
# under a lock of its own and replaced whole, so a writing that fails leaves
# the count before it.
sub TriesFile { return StorageFolder() . $base_name . '_tries.txt'; }

# Without a count the limits cannot hold: no password is checked.
sub CannotCount {
    my ($why) = @_;
    print STDERR "$base_name login: the count of wrong passwords cannot be kept: $why\n";
    Page('Login', 'Logins cannot be checked just now: the survey cannot keep its count of wrong passwords on the server. Please try again later.');
}

# Runs $change on the counts (key => [tries, time]) under the lock and writes
# them back when it returns true. $change gets the counts, the sum of the
# fresh wrong passwords (at most $BlockAfter an address) and the time.
# Returns '' or why the count could not be kept.
sub WithTries {
    my ($change) = @_;
    my $folder = StorageFolder();
    mkdir($folder, 0750) unless -d $folder;
    my $file = TriesFile();
    sysopen(my $lock, "$file.lock", O_RDWR | O_CREAT, 0640) or return "$file.lock: $!";
    flock($lock, LOCK_EX) or return "$file.lock: $!";
    my $now = time;
    my %count;
    my $all = 0;
    if (-e $file || -l $file) {
        return "$file: not a file" unless -f $file;
        open(my $in, '<', $file) or return "$file: $!";
        while (my $line = <$in>) {
            $line =~ s/[\r\n]+$//;
            my ($addr, $n, $t) = split /\t/, $line;
            next unless defined $t && $t =~ /^\d+$/ && $n =~ /^\d+$/;
            next unless $now - $t < ($addr =~ /^\+/ ? $KnownSeconds : $BlockSeconds);
            $count{$addr} = [$n, $t];
            $all += $n < $BlockAfter ? $n : $BlockAfter unless $addr =~ /^[#+]/;
        }
        close $in;
    }
    return '' unless $change->(\%count, $all, $now);
    my $temp = "$file.$$";
    sysopen(my $out, $temp, O_WRONLY | O_CREAT | O_TRUNC, 0640) or return "$temp: $!";
    my $text = join('', map { "$_\t$count{$_}[0]\t$count{$_}[1]\n" } sort keys %count);
    my $written = syswrite($out, $text);
    unless (defined $written && $written == length($text) && close($out) && rename($temp, $file)) {
        my $why = "$!";
        unlink $temp;
        return "$file: " . ($why eq '' ? 'not written whole' : $why);
    }
    close $lock;
    return '';
}

# Before a try: the address's wrong passwords so far and how many seconds the
# try waits for its turn (-1: its turn lies too far ahead). Past the survey's
# ceiling an address without a right password within $KnownSeconds takes the next
# free turn.
sub AwaitTurn {
    my ($ip) = @_;
    $ip = '-' if $ip eq '';
    my ($tries, $wait) = (0, 0);
    my $why = WithTries(
        sub {
            my ($count, $all, $now) = @_;
            $tries = $count->{$ip} ? $count->{$ip}[0] : 0;
            return 0 if $tries >= $BlockAfter || $all < $SurveyCeiling || $count->{"+$ip"};
            my $next = $count->{'#turn'} ? $count->{'#turn'}[1] : 0;
            my $turn = $next > $now ? $next : $now;
            if ($turn - $now > $LongestWait) { $wait = -1; return 0; }
            $wait = $turn - $now;
            $count->{'#turn'} = [0, $turn + $TurnSeconds];
            return 1;
        });
    CannotCount($why) if $why ne '';
    return ($tries, $wait);
}

# The check of the typed password and, when it is wrong, its count, both in
# one hold of the lock. Returns whether it is right, the member's ID, the
# address's wrong passwords with this one, and whether the address reached
# its limit meanwhile (nothing is checked then).
sub CheckAndCount {
    my ($ip, $typed) = @_;
    $ip = '-' if $ip eq '';
    my ($ok, $id, $tries, $blocked) = (0, '', 0, 0);
    my $why = WithTries(
        sub {
            my ($count, $all, $now) = @_;
            $tries = $count->{$ip} ? $count->{$ip}[0] : 0;
            if ($tries >= $BlockAfter) { $blocked = 1; return 0; }
            ($ok, $id) = Check($typed);
            if ($ok) {
                $count->{"+$ip"} = [0, $now];
            } else {
                $count->{$ip} = [++$tries, $now];
            }
            return 1;
        });
    CannotCount($why) if $why ne '';
    return ($ok, $id, $tries, $blocked);
}

sub Matches {
    my ($typed, $hash) = @_;
    return 0 unless defined $hash && $hash =~ /^\$[0-9a-z]+\$/ && $typed ne '';
    my $made = crypt($typed, $hash);
    return defined $made && $made eq $hash;
}

sub Check {
    my ($typed) = @_;
    my @lines = PasswordLines();
    return (0, '') unless @lines;
    if ($password_type == 1) { return (Matches($typed, $lines[0]), ''); }
    my @header = split /\t/, shift @lines, -1;
    my $p = Column(\@header, $password_field);
    my $i = Column(\@header, $id_field);
    my $x = Column(\@header, $IndexField);
    return (0, '') if $p < 0 || $x < 0 || $typed eq '';
    # Each hash has beside it an index, a keyed hash of the password, which
    # finds the one member the typed password can be; only that member's
    # hash is checked, so a wrong password costs one check however many
    # members there are.
    my $index = PasswordIndex($typed);
    return (0, '') if $index eq '';
    foreach my $line (@lines) {
        my @fields = split /\t/, $line, -1;
        next unless defined $fields[$x] && $fields[$x] eq $index;
        return (0, '') unless Matches($typed, $fields[$p]);
        my $id = ($i >= 0 && defined $fields[$i]) ? $fields[$i] : '';
        return (1, $id);
    }
    return (0, '');
}

# The index of a password in the member file: an HMAC of it under the
# survey's login key ('' when the key or Digest::SHA is missing). The prefix
# keeps it apart from the tokens of respondent IDs, made with the same key.
sub PasswordIndex {
    my ($typed) = @_;
    return '' unless $login_key =~ /^[0-9a-f]{32,}$/ && eval { require Digest::SHA; 1 };
    return Digest::SHA::hmac_sha256_hex("member password:$typed", $login_key);
}

# A field of the member file's first line, by the rule the generator uses
# too: the field whose name, blanks around it trimmed, is the wanted name in
# any letter case; failing that, the field of that number (from 1). -1 when
# there is none, or when two fields have the name (which the generator
# refuses).
sub Column {
    my ($header, $wanted) = @_;
    $wanted = '' unless defined $wanted;
    $wanted =~ s/^ +| +$//g;
    return -1 if $wanted eq '' || $wanted eq '0';
    my @named = grep { my $name = $header->[$_]; $name =~ s/^ +| +$//g; lc($name) eq lc($wanted) } 0 .. $#$header;
    return @named == 1 ? $named[0] : -1 if @named;
    return $wanted - 1 if $wanted =~ /^[0-9]+$/ && $wanted >= 1 && $wanted <= @$header;
    return -1;
}

sub Note {
    my ($ok, $id, $ip) = @_;
    my $kind = $ok ? 1 : 2;
    my $line = sprintf('%s  %s  IP: %s  ID: %s', scalar(localtime), $ok ? 'Valid login' : 'Invalid login', $ip, $id);
    $line =~ s/[\r\n]//g;
    if ($keep_log == 3 || $keep_log == $kind) {
        if (sysopen(my $out, StorageFolder() . $base_name . '_login.log', O_WRONLY | O_APPEND | O_CREAT, 0640)) {
            flock($out, LOCK_EX);
            syswrite($out, "$line\r\n");
            close $out;
        }
    }
    if (($email_me == 3 || $email_me == $kind) && $recipient =~ /^[^\s<>,;"]+\@[A-Za-z0-9.-]+$/
        && $NTServer ne 'Y' && -x $mailprog) {
        my $pid = open(my $mail, '|-');
        if (defined $pid && $pid == 0) { exec { $mailprog } $mailprog, '-t', '-oi'; exit 1; }
        if (defined $pid) {
            print $mail "To: $recipient\nFrom: $recipient\nSubject: Survey login: $base_name\n\n$line\n";
            close $mail;
        }
    }
}

# The survey starts at its loader page, which then sends its form to the
# survey's server script, so the respondent ID and its token travel with the
# first page.
sub StartSurvey {
    my ($id) = @_;
    $id = NewId() unless $id =~ /^[A-Za-z0-9_.\@-]{1,40}$/;
    my $token = LoginToken($id);
    Page('Login', 'This server cannot start the survey: the login key or Perl\'s Digest::SHA is missing.')
      if $token eq '';
    my $folder = $page_folder;
    if ($folder eq '') {
        my ($path) = $web_folder_url =~ m{^[A-Za-z]+://[^/]*(/.*)?$};
        $path = '/' unless defined $path && $path ne '';
        $folder = ($ENV{'DOCUMENT_ROOT'} || '') . $path;
    } elsif ($folder !~ m{^/}) {
        $folder = "$FindBin::Bin/$folder";
    }
    $folder .= '/' unless $folder =~ m{/$};
    my $text;
    if (open(my $in, '<', $folder . $base_name . '_start.htm')) { binmode $in; local $/; $text = <$in>; close $in; }
    # The start page read here carries the token; a copy fetched from the
    # web folder could not, and its answers would be refused.
    Page('Login', 'The first page of the survey is missing on the server.') unless defined $text;
    $text =~ s/var submit_method = "0";/var submit_method = "1";/;
    my $field = '<input type="hidden" name="Respondent_ID" value="' . Html($id) . "\">\r\n"
      . '<input type="hidden" name="login_token" value="' . Html($token) . "\">\r\n";
    my $at = index($text, '<!-- Orvalis for Windows -->');
    $at = index($text, '</form>') if $at < 0;
    Page('Login', 'The first page of the survey cannot carry the login.') if $at < 0;
    substr($text, $at, 0) = $field;
    $text =~ s{\./\./\./}{$web_folder_url}g if $web_folder_url ne '';
    print "Content-Type: text/html\r\n\r\n", $text;
}

# The token of a respondent ID: an HMAC of the ID under the survey's login
# key ('' when the key or Digest::SHA is missing).
sub LoginToken {
    my ($id) = @_;
    return '' unless $login_key =~ /^[0-9a-f]{32,}$/ && eval { require Digest::SHA; 1 };
    return Digest::SHA::hmac_sha256_hex($id, $login_key);
}

sub NewId {
    my $bytes = '';
    if (open(my $r, '<', '/dev/urandom')) { binmode $r; read($r, $bytes, 15); close $r; }
    my @chars = ('A' .. 'Z', '0' .. '9');
    my $id = '';
    for my $i (0 .. 14) {
        my $b = length($bytes) > $i ? ord(substr($bytes, $i, 1)) : int(rand(256)) ^ (($$ + time) & 255);
        $id .= $chars[$b % 36];
    }
    return $id;
}

sub Html {
    my ($t) = @_;
    $t = '' unless defined $t;
    $t =~ s/&/&amp;/g;
    $t =~ s/</&lt;/g;
    $t =~ s/>/&gt;/g;
    $t =~ s/"/&quot;/g;
    return $t;
}

sub Page {
    my ($title, $message) = @_;
    print "Status: 403 Forbidden\r\nContent-Type: text/html\r\n\r\n";
    print '<html><head><title>', Html($title), '</title></head><body><p align="center">', Html($message),
      "</p></body></html>\r\n";
    exit 0;
}
